/* The binary interface between a macro host and a plug-in shared library.
 *
 * Plain C so that a host or a plug-in written in any language can use it.
 * A plug-in exports exactly one symbol, TESSOC_REGISTRATION_SYMBOL, of type
 * `const tessoc_registration`. Nothing but the types below crosses the
 * boundary: token streams travel in the byte encoding described at the end
 * of this file, strings as (pointer, length) pairs of UTF-8 that the callee
 * only reads during the call, and a result buffer is owned by the plug-in
 * until the host hands it back to the result's `release` function.
 *
 * Versioning: a host loads a plug-in only if the table's `abi_version`
 * equals its own TESSOC_PLUGIN_ABI_VERSION; a change of the token encoding
 * changes it too, so a plug-in built for another encoding is refused when
 * loaded rather than misread. Structures that may grow carry their own size
 * so that a newer side can tell which fields exist.
 */
#ifndef TESSOC_PLUGIN_H
#define TESSOC_PLUGIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TESSOC_PLUGIN_ABI_VERSION 2u
#define TESSOC_REGISTRATION_SYMBOL "tessoc_plugin_registration"

#if defined(_WIN32)
#define TESSOC_PLUGIN_EXPORT __declspec(dllexport)
#else
#define TESSOC_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

/* Macro kinds, as stored in tessoc_macro_entry.kind. */
#define TESSOC_KIND_DERIVE 0u
#define TESSOC_KIND_ATTRIBUTE 1u
#define TESSOC_KIND_FUNCTION 2u

/* A source region. `file` is a handle that the host issued for the current
 * call; file 0 means the call site, which the host resolves to the span of
 * the invocation. `lo` and `hi` are byte offsets into that file. */
typedef struct tessoc_span {
  uint32_t file;
  uint32_t lo;
  uint32_t hi;
} tessoc_span;

typedef struct tessoc_str {
  const char* ptr;
  size_t len;
} tessoc_str;

typedef struct tessoc_bytes {
  const uint8_t* data;
  size_t len;
} tessoc_bytes;

/* A host returns variable-length text by calling back into the plug-in,
 * which copies it; `out` is the plug-in's own context. */
typedef void (*tessoc_write_fn)(void* out, const char* data, size_t len);

/* Diagnostic parts. The first part of a diagnostic is its main message
 * (TESSOC_DIAG_ERROR or TESSOC_DIAG_WARNING, with a span); each later part
 * is a note or help, with or without a span of its own. */
#define TESSOC_DIAG_ERROR 0u
#define TESSOC_DIAG_WARNING 1u
#define TESSOC_DIAG_NOTE 2u
#define TESSOC_DIAG_HELP 3u

typedef struct tessoc_diag_part {
  uint32_t level;
  uint32_t has_span;
  tessoc_span span;
  tessoc_str message;
} tessoc_diag_part;

/* What the host offers during one call. `ctx` is passed back to every
 * function. None of them may unwind into the caller. */
typedef struct tessoc_host_services {
  uint32_t abi_version;
  uint32_t struct_size; /* sizeof(tessoc_host_services) as the host knows it */
  void* ctx;
  /* Smallest span covering both; returns 0 when they cannot be joined
   * (different files). */
  int (*join)(void* ctx, tessoc_span a, tessoc_span b, tessoc_span* out);
  /* Writes the local path of the file behind `span`; returns 0 if none. */
  int (*local_file)(void* ctx, tessoc_span span, tessoc_write_fn write, void* out);
  /* Reports one diagnostic made of `count` parts, at once. */
  void (*emit_diagnostic)(void* ctx, const tessoc_diag_part* parts, size_t count);
  /* Writes the raw value of an environment variable (the host's own value
   * if it has one, else the process environment's) and records the read;
   * returns 0 if the variable is not set. The value need not be UTF-8. */
  int (*env_var)(void* ctx, tessoc_str name, tessoc_write_fn write, void* out);
  /* Records a file as an input of the compilation. */
  void (*track_path)(void* ctx, tessoc_str path);
  /* Nonzero during a live expansion. */
  int (*is_available)(void* ctx);
  /* Optional, present when struct_size covers it: adds `ns` nanoseconds of
   * plug-in work to one of the TESSOC_PHASE_ phases. Null unless the host
   * collects phase times; a plug-in then reads no clock. */
  void (*add_phase_time)(void* ctx, uint32_t phase, uint64_t ns);
} tessoc_host_services;

/* Phases of one call that a plug-in may time for the host. MACRO is the
 * whole macro function; PARSE and SHAPE are parts of it. */
#define TESSOC_PHASE_DECODE 0u /* reading the input streams */
#define TESSOC_PHASE_MACRO 1u  /* the macro function, parse and shape included */
#define TESSOC_PHASE_PARSE 2u  /* parsing the item */
#define TESSOC_PHASE_SHAPE 3u  /* building the derive shape */
#define TESSOC_PHASE_ENCODE 4u /* writing the output stream */
#define TESSOC_PHASE_COUNT 5u

/* Call outcome codes, as stored in tessoc_result.status. */
#define TESSOC_STATUS_OK 0u     /* data/len: the encoded output stream */
#define TESSOC_STATUS_FAILED 1u /* data/len: the failure's message, UTF-8; len 0: no message */

typedef struct tessoc_result {
  uint32_t status;
  uint8_t* data;
  size_t len;
  /* Frees `data`; the host calls it exactly once per result, when `data`
   * is not null. */
  void (*release)(uint8_t* data, size_t len);
} tessoc_result;

/* Shared by all the entries of one plug-in. */
typedef struct tessoc_plugin_shared {
  uint32_t abi_version;
  const char* runtime; /* name of the plug-in runtime, for messages */
} tessoc_plugin_shared;

/* Calls the macro. `inputs` holds one encoded stream for a derive (the
 * item) or a function-like macro (the arguments), two for an attribute
 * (the arguments, then the item). Always fills `result`. */
typedef void (*tessoc_entry_fn)(const tessoc_plugin_shared* shared, const tessoc_host_services* host,
                                const tessoc_bytes* inputs, size_t input_count, tessoc_result* result);

typedef struct tessoc_entry_record {
  const tessoc_plugin_shared* shared;
  tessoc_entry_fn call;
} tessoc_entry_record;

typedef struct tessoc_macro_entry {
  uint32_t kind;
  const char* name;
  const char* const* helpers; /* derives: helper attribute names */
  size_t helper_count;
  tessoc_entry_record entry;
} tessoc_macro_entry;

typedef struct tessoc_registration {
  uint32_t abi_version;
  uint32_t entry_size; /* sizeof(tessoc_macro_entry) */
  const tessoc_macro_entry* entries;
  size_t entry_count;
} tessoc_registration;

/* Token stream encoding (version 2).
 *
 *   buffer  := 'T' 'S' 'K' 0x02 u64(length of trees) trees texts
 *   trees   := varint(count) tree*count
 *   tree    := tag span? payload
 *   tag     := one byte; bits 0-1 the kind (0 group, 1 ident, 2 punct,
 *              3 literal); group: bits 2-3 the delimiter (0 parenthesis,
 *              1 brace, 2 bracket, 3 none); ident: bit 2 raw; punct: bit 2
 *              joint; literal: bits 2-5 the literal kind (0 integer, 1 float,
 *              2 str, 3 raw str, 4 byte str, 5 raw byte str, 6 C str,
 *              7 raw C str, 8 char, 9 byte); bit 6 set: the tree's span is
 *              the call site {0, 0, 0} and is left out; group: bit 7 the
 *              same for the close span; other bits 0
 *   span    := u32(file) u32(lo) u32(hi)
 *   payload := group: span(close)? varint(count) tree*count   (the tree's
 *                                           span is the open delimiter's)
 *              ident, literal: varint(length), the text being the next
 *                                           `length` bytes of texts
 *              punct: one ASCII byte
 *   texts   := the texts of the identifiers and literals in tree order,
 *              UTF-8, each non-empty and starting on a character
 *   u32, u64 := little-endian; varint := unsigned LEB128
 */
#define TESSOC_ENCODING_VERSION 2u

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* TESSOC_PLUGIN_H */
