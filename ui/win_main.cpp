// Process entry of the window program: the runtime is set up, then start-up takes over for good.
#include "shell.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  StartUp();  // ends the process itself
  return 0;
}
