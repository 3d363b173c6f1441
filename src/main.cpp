// Lumaro Uploader: sign in, pick an event, upload its photos.
#include "startup.h"

int main(int argc, char** argv) {
    return lro::run_app(argc, argv);
}
