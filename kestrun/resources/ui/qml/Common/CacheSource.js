.pragma library

// Rules shared by the picture and video controls for what they are given in cacheSource.

// Only what starts as a resource or a local file address is shown directly; everything
// else goes through CppUtils.download into the image cache. "file:////host/..." names a
// network share and is not a local file.
function isLocal(address) {
    return address.indexOf("qrc:") === 0
            || (address.indexOf("file:///") === 0 && address.indexOf("file:////") !== 0)
}

// The address without its query ("?..."), for imageCrop.
function withoutQuery(address) {
    var at = address.indexOf("?")
    return at >= 0 ? address.substring(0, at) : address
}

// The address cut at the character before the first "imageView2", for imageCrop of the
// border image.
function withoutImageView(address) {
    var at = address.indexOf("imageView2")
    return at > 0 ? address.substring(0, at - 1) : address
}
