// The player program.
#include "sanitizer_options.h"
#include "startup.h"

int main(int argc, char** argv) {
    return OstrelMain(argc, argv);
}
