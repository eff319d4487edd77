/* Loads the library built from hidden_library.c and the module: the data it
   hands out must be the source's bytes, and the data's symbol must be exported
   from the library exactly when EXPECT_EXPORTED is defined.
     check_hidden LIBRARY SOURCE */
#include <stdio.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#define OPEN(path) LoadLibraryA(path)
#define FIND(library, name) ((void*)GetProcAddress(library, name))
typedef HMODULE Library;
#else
#include <dlfcn.h>
#define OPEN(path) dlopen(path, RTLD_NOW)
#define FIND(library, name) dlsym(library, name)
typedef void* Library;
#endif

#define TEXT(a) #a
#define STRING(a) TEXT(a)

static unsigned char want[1 << 16];

int main(int argc, char** argv) {
  const unsigned char* (*data)(void);
  unsigned long (*size)(void);
  FILE* source;
  size_t count;
  Library library;
  void* exported;
  if (argc != 3) return 2;
  library = OPEN(argv[1]);
  if (library == NULL) {
    printf("FAIL: cannot load %s\n", argv[1]);
    return 1;
  }
  *(void**)&data = FIND(library, "library_data");
  *(void**)&size = FIND(library, "library_size");
  if (data == NULL || size == NULL) {
    printf("FAIL: the library's functions are not exported\n");
    return 1;
  }
  source = fopen(argv[2], "rb");
  if (source == NULL) return 2;
  count = fread(want, 1, sizeof want, source);
  fclose(source);
  if (size() != count || memcmp(data(), want, count) != 0) {
    printf("FAIL: the library's data differs from the source\n");
    return 1;
  }
  exported = FIND(library, STRING(LABEL));
#ifdef EXPECT_EXPORTED
  if (exported != (void*)data()) {
    printf("FAIL: %s is not exported at the data (%p, data at %p)\n", STRING(LABEL), exported,
           (void*)data());
    return 1;
  }
#else
  if (exported != NULL) {
    printf("FAIL: the hidden %s is exported from the library\n", STRING(LABEL));
    return 1;
  }
#endif
  printf("ok: the library holds the %lu bytes; %s is %s\n", (unsigned long)count, STRING(LABEL),
         exported ? "exported" : "not exported");
  return 0;
}
