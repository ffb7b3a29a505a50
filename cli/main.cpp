#include <cstdio>

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    std::fprintf(stderr, "orvanta-cli: not yet available\n");
    return 2;
}
