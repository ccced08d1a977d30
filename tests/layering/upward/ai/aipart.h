// The AI's header that the host's one above includes.
#pragma once
