#include "terminal/display.h"

DisplayState display;
