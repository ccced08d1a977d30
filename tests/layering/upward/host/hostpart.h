// The host's header that the AI's one below includes.
#pragma once
