#include "app/AppEntry.h"
