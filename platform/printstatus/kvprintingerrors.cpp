#include "kvprintingerrors.h"
