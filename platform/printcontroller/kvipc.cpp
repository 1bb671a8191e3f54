#include "kvipc.h"
