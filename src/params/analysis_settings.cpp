#include "params/analysis_settings.h"
