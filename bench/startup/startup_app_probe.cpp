// The application itself, started as usual, ending at its first drawn frame (see startup_bench).
#include "first_frame_probe.h"
#include "startup.h"

int main(int argc, char** argv) {
    return lro::run_app(argc, argv);
}
