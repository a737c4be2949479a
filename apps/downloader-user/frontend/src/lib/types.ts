// Records exchanged with the back end, with the JSON keys it sends.

/** One product row of `ListLauncherApps`. Every key is always present. */
export interface LauncherApp {
  id: string;
  title: string;
  description: string;
  version: string;
  local_version: string;
  update_available: boolean;
  size: number;
  available: boolean;
  installed: boolean;
  exe_path: string;
  open_mode: string;
  status: string;
  percent: number;
  message: string;
}

/** Payload of the "dl:progress" event; the page reads only four of its keys. */
export interface JobState {
  component_id: string;
  name?: string;
  version?: string;
  status: string;
  received?: number;
  total?: number;
  percent: number;
  message: string;
  zip_path?: string;
  target_dir?: string;
}
