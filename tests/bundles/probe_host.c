/* Runs the facts probes built as DLLs, one after the other in this one
   process: each line on standard input is "DLL<TAB>FOLDER"; the host loads
   the DLL, calls its facts_probe(FOLDER), unloads it and ends the probe's
   lines with "end STATUS" (STATUS -1: the DLL or its entry did not load).
   Standard input's end ends it.
     probe_host < requests */
#include <stdio.h>
#include <string.h>
#include <windows.h>

typedef int (*Probe)(const char *folder);

int main(void) {
  char line[8192];
  while (fgets(line, sizeof line, stdin) != NULL) {
    char *folder = strchr(line, '\t');
    HMODULE dll;
    int status = -1;
    line[strcspn(line, "\r\n")] = '\0';
    if (folder != NULL) {
      *folder++ = '\0';
      dll = LoadLibraryA(line);
      if (dll != NULL) {
        Probe probe = (Probe)(void (*)(void))GetProcAddress(dll, "facts_probe");
        if (probe != NULL) status = probe(folder);
        FreeLibrary(dll);
      }
    }
    printf("end %d\n", status);
    fflush(stdout);
  }
  return 0;
}
