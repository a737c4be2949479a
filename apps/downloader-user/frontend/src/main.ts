import "./app.css";
import { mount } from "svelte";
import App from "./App.svelte";
import { createBackend } from "./lib/backend";
import { LauncherPage } from "./lib/launcher.svelte";
import { startRuntime } from "./lib/runtime";
import { localRootStorage } from "./lib/storage";

// The product web site behind the header link; a build setting.
const siteURL: string = import.meta.env.VITE_TX_SITE_URL || "https://www.tarvex.example/";

const backend = createBackend();
const page = new LauncherPage(backend, localRootStorage(), {
  startRuntime: (hooks) => startRuntime(backend, hooks),
});

mount(App, { target: document.getElementById("app")!, props: { page, siteURL } });
