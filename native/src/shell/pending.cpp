#include "shell/pending.hpp"
