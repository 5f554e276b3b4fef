#include "shell/pending.hpp"

