#include "printcontrollerlinux.h"
