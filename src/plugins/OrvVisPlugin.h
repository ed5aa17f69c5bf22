#ifndef ORV_VIS_PLUGIN_H
#define ORV_VIS_PLUGIN_H
/* Orvessa visualisation plug-ins: a shared library in VisPlugins/ exporting
   orv_vis_descriptor(). The host calls every function of an instance from one rendering
   thread of its own, never two at once; create and destroy pair up, and destroy has returned
   before the host's stop does. Write your own against this header alone. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ORV_VIS_ABI_VERSION 1u

typedef struct OrvVisFrame {
    const int16_t* pcm;  /* interleaved, what is being heard now */
    uint32_t pcmFrames;
    uint32_t chans;
    const float* fft;    /* magnitudes, bin k covers k * rate / 2048 Hz */
    uint32_t fftBins;
    uint32_t rate;
    uint32_t* rgba;      /* width * height pixels, 0xAARRGGBB, to fill */
    uint32_t width, height;
} OrvVisFrame;

typedef struct OrvVisDescriptor {
    uint32_t abiVersion; /* ORV_VIS_ABI_VERSION */
    const char* name;
    uint32_t moduleCount;
    const char* const* moduleNames;
    void* (*create)(uint32_t module, uint32_t width, uint32_t height); /* null: refused */
    void (*render)(void* instance, const OrvVisFrame* frame);
    void (*resize)(void* instance, uint32_t width, uint32_t height); /* may be null */
    void (*click)(void* instance, int32_t x, int32_t y);             /* may be null */
    void (*configure)(void* instance);                                /* may be null */
    void (*destroy)(void* instance);
} OrvVisDescriptor;

typedef const OrvVisDescriptor* (*OrvVisDescriptorFunction)(void);
#define ORV_VIS_DESCRIPTOR_SYMBOL "orv_vis_descriptor"

#ifdef __cplusplus
}
#endif
#endif
