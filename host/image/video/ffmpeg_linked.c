/*
 * Takes the address of each listed function, calling none.
 */
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>

#include "host/image/video/ffmpeg_functions.h"

/* The cast lets differing signatures share one array. */
#define FLYOVER_ADDRESS(library, name) (void (*)(void)) name,
void (*const flyover_ffmpeg_linked[])(void) = {FLYOVER_FFMPEG_FUNCTIONS(FLYOVER_ADDRESS)};
