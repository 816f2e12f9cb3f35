// The entry point of vela.
#include "ui/startup.h"

int main(int argc, char **argv) {
    vela_main(argc, argv);
}
