// Fills the page from data.json and lists on the page whatever fails to
// load, so that a look at the page (or its DOM) shows both.
"use strict";

function reportError(text) {
  const item = document.createElement("li");
  item.textContent = text;
  document.getElementById("errors").appendChild(item);
  document.body.dataset.state = "failed";
}

window.addEventListener("error", (event) => {
  const target = event.target;
  if (target && target !== window && (target.src || target.href)) {
    reportError("failed to load " + (target.src || target.href));
  } else {
    reportError("script error: " + event.message);
  }
}, true);

fetch("data.json")
  .then((response) => {
    if (!response.ok) throw new Error("data.json: HTTP " + response.status);
    return response.json();
  })
  .then((data) => {
    const list = document.getElementById("files");
    for (const file of data.files) {
      const item = document.createElement("li");
      item.textContent = file.path + " (" + file.about + ")";
      list.appendChild(item);
    }
    document.getElementById("status").textContent =
      data.title + ": " + data.files.length + " files";
    if (document.body.dataset.state === "loading") document.body.dataset.state = "ready";
  })
  .catch((error) => reportError(String(error)));
