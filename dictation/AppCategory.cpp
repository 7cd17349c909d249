#include "AppCategory.h"
