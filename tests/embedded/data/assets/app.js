import { helper } from "./helper.js";
document.getElementById("app").textContent = helper("Orvane");
