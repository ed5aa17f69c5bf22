#include "A.h"
#include "Deep.h"
