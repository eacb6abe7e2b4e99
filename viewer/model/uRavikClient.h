/* The task-service client library "ravikclient.lib", as the viewer binds it by name at
 * run time: six exported C functions, and the text blocks a task's input and output
 * pass in.
 *
 * Every function returns a status: 0 success, otherwise a code of the service's ranges
 * (100-199 client library, 200-299 profile, 300-399 client, 400-499 server, 500-599
 * launcher, 1000-1099 plug-in, 9998 and 9999 request failed, 10000 web service).
 *
 * Blocks are UTF-8 texts of lines, each "Name=Value" and ending in a line feed. Numbers
 * are written with "." as the decimal separator and no group separators; a missing
 * number is "NaN". Within a value, a tab separates fields; a value holds no tab or line
 * feed of its own.
 *
 *   Input block: the plug-in's input values, one line each, in the order of its input
 *   description (comparison stars, plug-in "seqcharts": Ra, De in degrees, Radius in
 *   arcminutes, Limit as a magnitude).
 *
 *   Output block: "Code=" and the plug-in's own result code, then one "Item=" line per
 *   item (comparison stars: Sequence, AUID, Ra, De, Label, U, B, V, BV, Rc, Ic, J, H,
 *   K, P, Z, Comments, tab-separated).
 */
#ifndef URAVIKCLIENT_H
#define URAVIKCLIENT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the task server when none runs and connects to it. */
typedef int32_t (*TRavikConnect)(void);
/* Ends the connection. */
typedef int32_t (*TRavikDisconnect)(void);
/* The size in bytes of a task ident of the plug-in, its terminating zero included. */
typedef int32_t (*TRavikGetTaskIdentExtent)(const char* plugin, int32_t* extent);
/* A new task ident of the plug-in into ident (room for extent bytes): the plug-in's name
 * and two 16-digit hexadecimal numbers joined by "-". */
typedef int32_t (*TRavikGetTaskIdent)(const char* plugin, char* ident, int32_t extent);
/* Queues the task with its input block. */
typedef int32_t (*TRavikPutTaskToQueue)(const char* ident, const char* input);
/* The task's status (1 queued, 2 running, 0 done, any other value its error). With status
 * 0, the output block is copied into output when it fits in extent bytes with its
 * terminating zero; needed always gets that size, so a caller asks again with room. */
typedef int32_t (*TRavikEnqTaskStatus)(const char* ident, int32_t* status, char* output, int32_t extent,
                                       int32_t* needed);

#ifdef __cplusplus
}
#endif

#endif
