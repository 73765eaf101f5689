// How urgent an utterance is: a key's echo or a cursor move cuts off whatever is being
// said and never waits behind text; a message interrupts text; text queues after text.
#pragma once

namespace host {

enum class SpeechPriority { text, message, key };

}  // namespace host
