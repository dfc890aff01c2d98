.pragma library

// Addresses in the news content come from the operator's service. Only web pages are
// opened from them: anything else (a file below the game directory, a custom scheme)
// could start a program on the player's computer, so it is logged and left alone.

function isWebAddress(address) {
    return /^https?:\/\/[^\/\s]/i.test(String(address))
}

// Opens a news address through the window (view.openUrls) when it is a web address.
// Returns whether it was handed on.
function open(view, address) {
    // An entry without an address (a social button that only shows its pop-up) opens nothing.
    if (address === undefined || address === null || String(address) === "")
        return false
    if (!isWebAddress(address)) {
        console.warn("news address not opened, not a web address:", address)
        return false
    }
    view.openUrls(address)
    return true
}
