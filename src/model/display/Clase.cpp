#include "model/display/Clase.h"
