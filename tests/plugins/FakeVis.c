/* A visualisation plug-in of our own ABI for the host's tests: paints its module's colour and
   records what the host asked of it. */
#include "OrvVisPlugin.h"

#include <stdlib.h>

/* Stands in for a visualisation plug-in so the host's tests can see what it was asked. Create
   allocates an Instance carrying its module's colour, Render paints every pixel that colour, and
   Resize, Click and Configure record their arguments. Destroy frees the instance. Every count and
   last value lands in the one shared gStats, which fake_vis_stats hands to the tests, while
   orv_vis_descriptor exposes the two modules and these functions. */
typedef struct {
    int alive, overlaps, created, destroyed, renders, sawSound, sawFft;
    int lastWidth, lastHeight, lastX, lastY, configured, clicks, configuredModule;
} FakeVisStats;

static FakeVisStats gStats;
static const char* const kModules[] = {"Red", "Green"};
static const uint32_t kColours[] = {0xFFFF0000u, 0xFF00FF00u};

typedef struct {
    uint32_t colour;
    int module;
} Instance;

static void* Create(uint32_t module, uint32_t w, uint32_t h) {
    /* Module indexes the two-entry kModules and kColours tables; 2 or more returns NULL and leaves
       every count untouched. */
    if (module >= 2) return NULL;
    /* A second Create before the first Destroy counts as one overlap. */
    if (gStats.alive > 0) ++gStats.overlaps;
    ++gStats.alive;
    ++gStats.created;
    gStats.lastWidth = (int)w;
    gStats.lastHeight = (int)h;
    Instance* i = (Instance*)malloc(sizeof(Instance));
    i->colour = kColours[module];
    i->module = (int)module;
    return i;
}
static void Render(void* p, const OrvVisFrame* f) {
    Instance* i = (Instance*)p;
    ++gStats.renders;
    for (uint32_t k = 0; k < f->width * f->height; ++k)
        f->rgba[k] = i->colour;
    /* Pcm may be null; sawSound, once set, is never cleared. */
    for (uint32_t k = 0; f->pcm && k < f->pcmFrames * f->chans; ++k)
        if (f->pcm[k] > 1000) gStats.sawSound = 1;
    /* Only exactly 1024 bins set sawFft. */
    if (f->fft && f->fftBins == 1024) gStats.sawFft = 1;
}
static void Resize(void* p, uint32_t w, uint32_t h) {
    (void)p;
    gStats.lastWidth = (int)w;
    gStats.lastHeight = (int)h;
}
static void Click(void* p, int32_t x, int32_t y) {
    (void)p;
    ++gStats.clicks;
    gStats.lastX = x;
    gStats.lastY = y;
}
static void Configure(void* p) {
    ++gStats.configured;
    gStats.configuredModule = ((Instance*)p)->module;
}
static void Destroy(void* p) {
    --gStats.alive;
    ++gStats.destroyed;
    free(p);
}

static const OrvVisDescriptor kDescriptor = {ORV_VIS_ABI_VERSION, "Fake colours", 2, kModules,
                                             Create, Render, Resize, Click, Configure, Destroy};

__attribute__((visibility("default"))) const OrvVisDescriptor* orv_vis_descriptor(void) {
    return &kDescriptor;
}
__attribute__((visibility("default"))) FakeVisStats* fake_vis_stats(void) {
    return &gStats;
}
