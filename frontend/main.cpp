// The player program.
#include "startup.h"

int main(int argc, char** argv) {
    return OstrelMain(argc, argv);
}
