/* A host written in C: loads the test plug-in through the header alone,
 * calls `echo` and `fail` with a hand-encoded stream and checks the
 * results. Shows that nothing C++ crosses the boundary. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "plugin/tessoc_plugin.h"

/* This and the next three callbacks do nothing: those with a result return 0 and leave `out`
   unwritten. */
static int join(void* ctx, tessoc_span a, tessoc_span b, tessoc_span* out) {
  (void)ctx, (void)a, (void)b, (void)out;
  return 0;
}
static int local_file(void* ctx, tessoc_span s, tessoc_write_fn w, void* out) {
  (void)ctx, (void)s, (void)w, (void)out;
  return 0;
}
static void emit(void* ctx, const tessoc_diag_part* p, size_t n) { (void)ctx, (void)p, (void)n; }
static int env_var(void* ctx, tessoc_str name, tessoc_write_fn w, void* out) {
  (void)ctx, (void)name, (void)w, (void)out;
  return 0;
}
static void track_path(void* ctx, tessoc_str p) { (void)ctx, (void)p; }
static int is_available(void* ctx) {
  (void)ctx;
  return 1;
}

/* The result points into the plug-in's own table, so it may be used only until dlclose. */
static const tessoc_macro_entry* find(const tessoc_registration* t, const char* name) {
  for (size_t i = 0; i < t->entry_count; ++i) {
    if (strcmp(t->entries[i].name, name) == 0) return &t->entries[i];
  }
  return NULL;
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  /* RTLD_NOW resolves the library's undefined functions at once, so a missing one is reported here
     and not in the middle of a call. */
  void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  const tessoc_registration* table = (const tessoc_registration*)dlsym(lib, TESSOC_REGISTRATION_SYMBOL);
  /* Checked before any entry is read: indexing `entries` steps by this header's entry size, which
     must match the plug-in's. */
  if (!table || table->abi_version != TESSOC_PLUGIN_ABI_VERSION || table->entry_size != sizeof(tessoc_macro_entry)) {
    fprintf(stderr, "no usable registration table\n");
    return 1;
  }
  const tessoc_macro_entry* echo = find(table, "echo");
  const tessoc_macro_entry* fail = find(table, "fail");
  const tessoc_macro_entry* derive = find(table, "CountFields");
  /* `helper_count` is tested first, so `helpers[0]` is read only if it exists. */
  if (!echo || echo->kind != TESSOC_KIND_FUNCTION || !fail || !derive || derive->kind != TESSOC_KIND_DERIVE ||
      derive->helper_count != 1 || strcmp(derive->helpers[0], "count_skip") != 0) {
    fprintf(stderr, "unexpected table contents\n");
    return 1;
  }

  tessoc_host_services host = {TESSOC_PLUGIN_ABI_VERSION, sizeof host, NULL, join, local_file, emit, env_var,
                               track_path, is_available, NULL};
  /* One string literal "boom" at bytes 3..9 of file 1: 15 bytes of trees
   * (count, tag, span, text length), then the text. */
  const uint8_t stream[] = {'T', 'S', 'K', TESSOC_ENCODING_VERSION, 15, 0, 0, 0, 0, 0, 0, 0,
                            1, 3 | (2 << 2), 1, 0, 0, 0, 3, 0, 0, 0, 9, 0, 0, 0, 6,
                            '"', 'b', 'o', 'o', 'm', '"'};
  /* 33 bytes in all: 3 letters, the version, 8 bytes of length, 15 of trees and 6 of text. */
  tessoc_bytes in = {stream, sizeof stream};

  tessoc_result r;
  echo->entry.call(echo->entry.shared, &host, &in, 1, &r);
  /* The lengths are compared before the bytes, so memcmp stays within both buffers. */
  int ok = r.status == TESSOC_STATUS_OK && r.len == sizeof stream && memcmp(r.data, stream, r.len) == 0;
  /* The plug-in supplies the function that frees its buffer, and it must run after the comparison
     and before the library is closed. */
  if (r.data) r.release(r.data, r.len);
  if (!ok) {
    fprintf(stderr, "echo did not return its input\n");
    return 1;
  }

  fail->entry.call(fail->entry.shared, &host, &in, 1, &r);
  /* On failure the data is the bare message: 4 bytes, without the quotes of the literal and
     compared by length, not as a terminated string. */
  ok = r.status == TESSOC_STATUS_FAILED && r.len == 4 && memcmp(r.data, "boom", 4) == 0;
  if (r.data) r.release(r.data, r.len);
  if (!ok) {
    fprintf(stderr, "fail did not fail with its message\n");
    return 1;
  }
  /* Comes last, because the table, the entries and the release function all belong to the library. */
  dlclose(lib);
  puts("C host: ok");
  return 0;
}
