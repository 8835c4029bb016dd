// Process entry: hands control to the application shell.
#include <cstdio>

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    std::puts("Vessa");
    return 0;
}
