// The modern page's module: it imports a second module, so the page shows that both were loaded.
import { describeTime } from "./time.mjs";

const says = document.getElementById("module-says");
says.textContent = "This line was written by a JavaScript module.";
says.dataset.ran = "yes";

const film = document.getElementById("film");
const shown = document.getElementById("film-time");
const show = () => { shown.textContent = describeTime(film.currentTime, film.duration); };
film.addEventListener("timeupdate", show);
film.addEventListener("seeked", show);
film.addEventListener("loadedmetadata", show);
document.getElementById("jump").addEventListener("click", () => { film.currentTime = 2.5; });
if (film.readyState >= 1)
    show(); // the film's length came before this module ran
