#pragma once
// How a message that the core hands to a window is to be shown.

namespace tavrin {

enum class MessageKind { Error, Warning, Information };

} // namespace tavrin
