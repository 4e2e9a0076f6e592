// Every FFmpeg function the video writer calls, with the library that
// exports it. The writer opens the libraries only when a video is asked for
// and calls these through pointers it looks up; ffmpeg_linked.c links the
// same list the ordinary way, for the package's dependencies. Included from
// C and C++, after FFmpeg's headers.
#pragma once

#define FLYOVER_FFMPEG_FUNCTIONS(X)           \
  X(avutil, av_log_set_level)                 \
  X(avutil, av_strerror)                      \
  X(avutil, av_malloc)                        \
  X(avutil, av_free)                          \
  X(avutil, av_freep)                         \
  X(avutil, av_dict_set)                      \
  X(avutil, av_dict_free)                     \
  X(avutil, av_reduce)                        \
  X(avutil, av_d2q)                           \
  X(avutil, av_rescale_q)                     \
  X(avutil, av_image_get_buffer_size)         \
  X(avutil, av_image_fill_arrays)             \
  X(avutil, av_buffer_pool_init)              \
  X(avutil, av_buffer_pool_get)               \
  X(avutil, av_buffer_pool_uninit)            \
  X(avutil, av_frame_alloc)                   \
  X(avutil, av_frame_free)                    \
  X(avcodec, avcodec_find_encoder_by_name)    \
  X(avcodec, avcodec_alloc_context3)          \
  X(avcodec, avcodec_open2)                   \
  X(avcodec, avcodec_parameters_from_context) \
  X(avcodec, avcodec_send_frame)              \
  X(avcodec, avcodec_receive_packet)          \
  X(avcodec, avcodec_free_context)            \
  X(avcodec, av_packet_alloc)                 \
  X(avcodec, av_packet_free)                  \
  X(avformat, avformat_alloc_output_context2) \
  X(avformat, avformat_new_stream)            \
  X(avformat, avformat_write_header)          \
  X(avformat, av_interleaved_write_frame)     \
  X(avformat, av_write_trailer)               \
  X(avformat, avformat_free_context)          \
  X(avformat, avio_alloc_context)             \
  X(avformat, avio_context_free)              \
  X(avformat, avio_flush)
