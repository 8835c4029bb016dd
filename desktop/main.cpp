// Process entry: hands control to the application shell, which never returns.
#include "desktop/startup.hpp"

int main(int argc, char** argv)
{
    vessa::desktop::run(argc, argv);
}
