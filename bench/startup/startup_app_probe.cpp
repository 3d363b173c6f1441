// The application itself, started as usual, ending at its first drawn frame (see startup_bench).
#include "app/startup.h"
#include "first_frame_probe.h"

int main(int argc, char** argv) {
    return lro::run_app(argc, argv);
}
