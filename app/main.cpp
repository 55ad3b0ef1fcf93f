// Mapwright's entry point. The main window is built on the forms layer and hosts the engine
// through its automation interface; until the windows exist this only reports what is built.
#include <cstdio>

int main()
{
    std::puts("Mapwright: the engine (libterrakit.so) and the platform layers are built; "
              "the main window is not there yet.");
    return 0;
}
