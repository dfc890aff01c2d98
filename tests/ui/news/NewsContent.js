.pragma library

// Canned entries of the resource-entry service for the news page tests, in the service's
// own form. Pictures are resource addresses, so that nothing needs the network.

var picture = "qrc:/img/image/default_main_bk.png"
var bannerPicture = "qrc:/img/image/bg_tab_2.png"
var iconPicture = "qrc:/appicon/logo.png"
var qrPicture = "qrc:/img/image/dialog_icon.png"

function loc(en) {
    return [{ lang: "en", text: en }]
}

function entry(code, id, content, childs, extra) {
    return {
        entry_code: code,
        entry_strategy_id: id,
        strategy_content: JSON.stringify(content),
        childs: childs || [],
        time_strategy_extra: extra || ""
    }
}

function background(id, image, video) {
    return entry("Version_Main_Page", id, { image_url: loc(image || picture), video_url: loc(video || "") })
}

function banner(id, url, image) {
    return entry("Info_Banner", id, { image_url: loc(image || bannerPicture), url: loc(url) })
}

function child(id, title, url, startMs) {
    return entry("Info_Content", id, { title: loc(title), url: loc(url) }, [],
                 JSON.stringify({ start_time: startMs || 1764547200000 }))
}

function tab(id, title, moreUrl, children) {
    return entry("Info_Tab", id, { title: loc(title), url: loc(moreUrl) }, children)
}

function activeSocial(title, url) {
    return { interaction_type: "Active", title: loc(title), image: loc(iconPicture),
             interaction_params: { active_url: { web_url: url } } }
}

function selfDefinedSocial(title, links) {
    var list = []
    for (var i = 0; i < links.length; ++i)
        list.push({ title: loc(links[i].text), url: loc(links[i].url) })
    return { interaction_type: "Self_Define", title: loc(title), image: loc(iconPicture),
             interaction_params: { top_image: qrPicture, self_define_list: list } }
}

function socialBar(items) {
    return entry("Social_Media_Bar", 1401, { social_media_content: items })
}

function ageBadge(image, url) {
    return entry("Age_Limit_Icon", 1801, { age: image, url: url })
}

// A page with everything: two backgrounds, three banners, two tabs, two social buttons
// and the age badge.
function fullPage() {
    return [
        background(1001),
        background(1002, "qrc:/img/image/bg_tab.png"),
        banner(1101, "https://news.example/banner/1101"),
        banner(1102, "https://news.example/banner/1102"),
        banner(1103, "https://news.example/banner/1103"),
        tab(1201, "News", "https://news.example/news", [
            child(1211, "Version 1.3 is here", "https://news.example/news/1211"),
            child(1212, "Maintenance notice", "https://news.example/news/1212")
        ]),
        tab(1301, "Events", "https://news.example/events", [
            child(1311, "Login bonus", "https://news.example/events/1311")
        ]),
        socialBar([
            activeSocial("Official site", "https://news.example/official"),
            selfDefinedSocial("Community", [
                { text: "Forum", url: "https://news.example/forum" },
                { text: "Videos", url: "https://news.example/videos" },
                { text: "Chat", url: "https://news.example/chat" }
            ])
        ]),
        ageBadge(iconPicture, "https://news.example/age")
    ]
}
