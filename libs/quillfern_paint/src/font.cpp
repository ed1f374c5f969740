#include "quillfern_paint/font.hpp"
