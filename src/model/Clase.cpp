#include "Clase.h"
