/*
 * Hands out one hub, built on the first call and shared afterwards.
 */
#include "global-signals.h"

GlobalSignals *GlobalSignals::instance()
{
    static GlobalSignals hub;
    return &hub;
}
