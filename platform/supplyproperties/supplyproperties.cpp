#include "supplyproperties.h"
