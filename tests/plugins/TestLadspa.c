/* A small LADSPA library for the host's tests: one module that needs its own output buffer,
   modules whose ports the host cannot run, and one whose output is partly not finite. */
#include <ladspa.h>
#include <math.h>
#include <stdlib.h>

typedef struct {
    LADSPA_Data* in;
    LADSPA_Data* out;
    LADSPA_Data* gain;
} Half;

static LADSPA_Handle Make(const LADSPA_Descriptor* d, unsigned long rate) {
    (void)d;
    (void)rate;
    return calloc(1, sizeof(Half));
}
static void Connect(LADSPA_Handle h, unsigned long port, LADSPA_Data* where) {
    Half* s = (Half*)h;
    if (port == 0) s->gain = where;
    if (port == 1) s->in = where;
    if (port == 2) s->out = where;
}
/* Clears its output before reading its input: run in place it gives silence. */
static void Run(LADSPA_Handle h, unsigned long n) {
    Half* s = (Half*)h;
    for (unsigned long i = 0; i < n; ++i)
        s->out[i] = 0;
    for (unsigned long i = 0; i < n; ++i)
        s->out[i] += s->in[i] * *s->gain;
}
static void Cleanup(LADSPA_Handle h) { free(h); }

/* Passes its input on, except every third sample of a call, which is NaN, +inf or -inf in
   turn. */
static void RunNan(LADSPA_Handle h, unsigned long n) {
    Half* s = (Half*)h;
    for (unsigned long i = 0; i < n; ++i)
        s->out[i] = i % 9 == 0 ? NAN : i % 9 == 3 ? INFINITY : i % 9 == 6 ? -INFINITY : s->in[i];
}

static const LADSPA_PortDescriptor kBrokenPorts[] = {
    LADSPA_PORT_INPUT | LADSPA_PORT_CONTROL, LADSPA_PORT_INPUT | LADSPA_PORT_AUDIO,
    LADSPA_PORT_OUTPUT | LADSPA_PORT_AUDIO};
static const char* const kBrokenNames[] = {"Gain", "In", "Out"};
static const LADSPA_PortRangeHint kBrokenHints[] = {
    {LADSPA_HINT_BOUNDED_BELOW | LADSPA_HINT_BOUNDED_ABOVE | LADSPA_HINT_DEFAULT_MIDDLE, 0, 1},
    {0, 0, 0},
    {0, 0, 0}};

/* One input, two outputs: no layout the host runs. */
static const LADSPA_PortDescriptor kOddPorts[] = {LADSPA_PORT_INPUT | LADSPA_PORT_AUDIO,
                                                  LADSPA_PORT_OUTPUT | LADSPA_PORT_AUDIO,
                                                  LADSPA_PORT_OUTPUT | LADSPA_PORT_AUDIO};
static const char* const kOddNames[] = {"In", "Out L", "Out R"};
static const LADSPA_PortRangeHint kOddHints[] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};

static const LADSPA_Descriptor kModules[] = {
    {9001, "orv_half_broken", LADSPA_PROPERTY_INPLACE_BROKEN, "Half (needs its own output)",
     "Orvessa tests", "None", 3, kBrokenPorts, kBrokenNames, kBrokenHints, NULL, Make, Connect,
     NULL, Run, NULL, NULL, NULL, Cleanup},
    {9002, "orv_odd", 0, "Odd ports", "Orvessa tests", "None", 3, kOddPorts, kOddNames,
     kOddHints, NULL, Make, Connect, NULL, Run, NULL, NULL, NULL, Cleanup},
    {9003, "orv_no_ports", 0, "No ports", "Orvessa tests", "None", 0, NULL, NULL, NULL, NULL,
     Make, Connect, NULL, Run, NULL, NULL, NULL, Cleanup},
    {9004, "orv_nan", 0, "Not a number", "Orvessa tests", "None", 3, kBrokenPorts, kBrokenNames,
     kBrokenHints, NULL, Make, Connect, NULL, RunNan, NULL, NULL, NULL, Cleanup},
};

__attribute__((visibility("default"))) const LADSPA_Descriptor* ladspa_descriptor(unsigned long i) {
    return i < sizeof kModules / sizeof kModules[0] ? &kModules[i] : NULL;
}
