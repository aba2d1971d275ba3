#pragma once
// The parts of FFmpeg's libraries that write a video, opened when the first one is written:
// together they map some hundred libraries (every codec FFmpeg was built with), which a
// sound render does not need.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <string>

#include "host/dynlib/shared_library.h"

namespace host {

// The sonames of the major versions the program was built against.
#define MUSICDISK_FFMPEG_SONAME(lib, major) "lib" #lib ".so." AV_STRINGIFY(major)
inline constexpr LibraryName kAvutilLibrary = {
    "libavutil", MUSICDISK_FFMPEG_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR)};
inline constexpr LibraryName kAvcodecLibrary = {
    "libavcodec", MUSICDISK_FFMPEG_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR)};
inline constexpr LibraryName kAvformatLibrary = {
    "libavformat", MUSICDISK_FFMPEG_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR)};
inline constexpr LibraryName kSwscaleLibrary = {
    "libswscale", MUSICDISK_FFMPEG_SONAME(swscale, LIBSWSCALE_VERSION_MAJOR)};
inline constexpr LibraryName kSwresampleLibrary = {
    "libswresample", MUSICDISK_FFMPEG_SONAME(swresample, LIBSWRESAMPLE_VERSION_MAJOR)};
#undef MUSICDISK_FFMPEG_SONAME

// Each library's functions, called as ffmpeg.name.
#define MUSICDISK_AVUTIL_FUNCTIONS(X) \
  X(av_frame_alloc)                   \
  X(av_frame_free)                    \
  X(av_frame_get_buffer)              \
  X(av_frame_make_writable)           \
  X(av_dict_set)                      \
  X(av_dict_free)                     \
  X(av_strerror)                      \
  X(av_channel_layout_default)        \
  X(av_log_set_level)
#define MUSICDISK_AVCODEC_FUNCTIONS(X) \
  X(avcodec_find_encoder_by_name)      \
  X(avcodec_alloc_context3)            \
  X(avcodec_open2)                     \
  X(avcodec_free_context)              \
  X(avcodec_parameters_from_context)   \
  X(avcodec_send_frame)                \
  X(avcodec_receive_packet)            \
  X(av_packet_alloc)                   \
  X(av_packet_free)                    \
  X(av_packet_unref)                   \
  X(av_packet_ref)                     \
  X(av_packet_rescale_ts)
#define MUSICDISK_AVFORMAT_FUNCTIONS(X) \
  X(avformat_alloc_output_context2)     \
  X(avformat_free_context)              \
  X(avformat_new_stream)                \
  X(avio_open)                          \
  X(avio_closep)                        \
  X(avformat_write_header)              \
  X(av_interleaved_write_frame)         \
  X(av_write_trailer)
#define MUSICDISK_SWSCALE_FUNCTIONS(X) \
  X(sws_getContext)                    \
  X(sws_freeContext)                   \
  X(sws_scale)                         \
  X(sws_setColorspaceDetails)          \
  X(sws_getCoefficients)
#define MUSICDISK_SWRESAMPLE_FUNCTIONS(X) \
  X(swr_alloc_set_opts2)                  \
  X(swr_init)                             \
  X(swr_free)                             \
  X(swr_convert)

struct FfmpegFunctions {
#define MUSICDISK_FFMPEG_SLOT(f) decltype(&::f) f = nullptr;
  MUSICDISK_AVUTIL_FUNCTIONS(MUSICDISK_FFMPEG_SLOT)
  MUSICDISK_AVCODEC_FUNCTIONS(MUSICDISK_FFMPEG_SLOT)
  MUSICDISK_AVFORMAT_FUNCTIONS(MUSICDISK_FFMPEG_SLOT)
  MUSICDISK_SWSCALE_FUNCTIONS(MUSICDISK_FFMPEG_SLOT)
  MUSICDISK_SWRESAMPLE_FUNCTIONS(MUSICDISK_FFMPEG_SLOT)
#undef MUSICDISK_FFMPEG_SLOT
};

// The five libraries in the order they are opened: libavutil first, which the others need.
struct FfmpegLibraries {
  LibraryName avutil = kAvutilLibrary, avcodec = kAvcodecLibrary, avformat = kAvformatLibrary,
              swscale = kSwscaleLibrary, swresample = kSwresampleLibrary;
};

// Opens them and fills `functions`; false with the first one missing (or the function missing
// from it) in *error, and nothing filled.
bool LoadFfmpeg(const FfmpegLibraries& libraries, FfmpegFunctions* functions, std::string* error);

// FFmpeg's five libraries, opened once for the whole process; null, with the first one missing
// (or the function missing from it) in *error, when they cannot all be. A later call gives the
// same answer.
const FfmpegFunctions* Ffmpeg(std::string* error);

}  // namespace host
