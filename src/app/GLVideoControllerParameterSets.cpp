// The front of the chain's editor (chain/ChainEditor): the panel records and the parameter
// sets.

#include "app/GLVideoController.h"

#include "chain/ChainEditor.h"







