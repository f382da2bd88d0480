#include "app/flows/Flows.h"
