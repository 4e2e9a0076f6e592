// Preloaded (LD_PRELOAD) into the capture tool, makes FFmpeg's libraries
// look absent or wrong without touching the system's: a library whose file
// name begins with $FLYOVER_MISSING cannot be opened, as when its package is
// not installed, and one whose name begins with $FLYOVER_HOLLOW opens as a
// library without FFmpeg's functions (the program's own scope).
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static char message[512];
static int message_pending;

// The definition of `name` after this one (the C library's), into the
// function pointer at `to`: copied, as ISO C has no cast from an object
// pointer to a function pointer.
static void next(const char* name, void* to) {
  void* found = dlsym(RTLD_NEXT, name);
  memcpy(to, &found, sizeof found);
}

static int named(const char* path, const char* variable) {
  const char* start = getenv(variable);
  if (!path || !start || !*start) return 0;
  const char* slash = strrchr(path, '/');
  return strncmp(slash ? slash + 1 : path, start, strlen(start)) == 0;
}

void* dlopen(const char* path, int flags) {
  if (named(path, "FLYOVER_MISSING")) {
    snprintf(message, sizeof message,
             "%s: cannot open shared object file: No such file or directory", path);
    message_pending = 1;
    return NULL;
  }
  void* (*real)(const char*, int);
  next("dlopen", &real);
  return real(named(path, "FLYOVER_HOLLOW") ? NULL : path, flags);
}

char* dlerror(void) {
  if (!message_pending) {
    char* (*real)(void);
    next("dlerror", &real);
    return real();
  }
  message_pending = 0;
  return message;
}
