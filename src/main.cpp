// Lumaro Uploader: sign in, pick an event, upload its photos.
#include "app/startup.h"

int main(int argc, char** argv) {
    return lro::run_app(argc, argv);
}
